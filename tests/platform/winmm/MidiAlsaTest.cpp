// The ALSA sequencer backend. It is built everywhere; here it runs only where the machine has
// a sequencer device.
#include "MMSystem.h"
#include "MidiBackends.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    bool HasSequencer()
    {
        struct stat info;
        return stat("/dev/snd/seq", &info) == 0;
    }
}

TEST(MidiAlsa, ListsTheSequencersPortsWhenThereIsOne)
{
    if (!HasSequencer())
        GTEST_SKIP() << "no ALSA sequencer: /dev/snd/seq absent";
    char why[128] = {};
    ASSERT_TRUE(MidiAlsaSequencerAvailable(why, sizeof(why))) << why;
    ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_ALSA));
    // The kernel's "Midi Through" port, when loaded, is both an input and an output.
    const UINT inputs = midiInGetNumDevs();
    for (UINT id = 0; id < inputs; ++id)
    {
        MIDIINCAPSW caps{};
        EXPECT_EQ(MMSYSERR_NOERROR, midiInGetDevCapsW(id, &caps, sizeof(caps)));
        HMIDIIN h = nullptr;
        if (midiInOpen(&h, id, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
        {
            EXPECT_EQ(MMSYSERR_NOERROR, midiInStart(h));
            EXPECT_EQ(MMSYSERR_NOERROR, midiInClose(h));
        }
    }
    EXPECT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_SYSTEM));
}

TEST(MidiAlsa, WithoutASequencerThereAreNoAlsaDevices)
{
    if (HasSequencer())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    char why[128] = {};
    EXPECT_FALSE(MidiAlsaSequencerAvailable(why, sizeof(why)));
    ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_ALSA));
    EXPECT_EQ(0u, midiInGetNumDevs());
    EXPECT_EQ(0u, midiOutGetNumDevs());
    EXPECT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_SYSTEM));
}
