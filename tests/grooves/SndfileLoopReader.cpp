/*
 * Reads a wave file's size, format and loop data through libsndfile into a plain struct, whose
 * flags tell a file that did not open from one without loop data.
 */
#include "SndfileLoopReader.h"

#include <sndfile.h>

namespace GrooveTest
{
    SndfileLoop ReadSndfileLoop(const std::string& path)
    {
        SndfileLoop out;
        // libsndfile wants the format field at zero when it opens a file for reading.
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f)
            return out;
        out.opened = true;
        out.frames = info.frames;
        out.channels = info.channels;
        out.rate = info.samplerate;
        SF_LOOP_INFO loop{};
        if (sf_command(f, SFC_GET_LOOP_INFO, &loop, sizeof(loop)) == SF_TRUE)
        {
            out.present = true;
            out.looping = loop.loop_mode != SF_LOOP_NONE;
            out.beats = loop.num_beats;
            out.bpm = loop.bpm;
            out.rootKey = loop.root_key;
            out.numerator = loop.time_sig_num;
            out.denominator = loop.time_sig_den;
        }
        sf_close(f);
        return out;
    }
}
