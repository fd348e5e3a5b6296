#pragma once

// CCmdSlideProps: the Slide command's two settings, which live for the whole program run so
// that its dialog opens with the last values: the amount (no bounds, initially 0) and the unit
// (0 measures, 1 ticks, 2 seconds, 3 frames; initially 0).
// Ownership: program-wide values. Threads: [ui].
class CCmdSlideProps
{
public:
    static int& Amount()
    {
        static int s_nAmount = 0;
        return s_nAmount;
    }
    static int& Units()
    {
        static int s_nUnits = 0;
        return s_nUnits;
    }
};
