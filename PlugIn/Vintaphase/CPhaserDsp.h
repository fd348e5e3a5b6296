#pragma once

// CPhaserDsp: the phaser engine: the three LFO wave tables, the LFO (free running or locked to
// the host's tempo), the parameter mapping (one setter per parameter, each taking the raw value
// 0..1), the level glide and the two all-pass channels. It reads and writes one stereo frame
// through a pointer that its owner sets.
// Ownership: owned by CPhaser; its wave tables (768 KiB) are the process's one set, made by the
// first phaser and shared by all.
// Threads: [audio] and the host's soft-synth calls, always with the filter lock held.

#include "CPhaserAllpass.h"


enum PhaserMode
{
    PHASER_OFF,
    PHASER_MONO,
    PHASER_STEREO,
    PHASER_QUADRA
};

class CPhaserDsp
{
public:
    CPhaserDsp();

    void SetMode(float x);
    void SetSync(float x);
    void SetRate(float x);
    void SetDepth(float x);
    void SetWaveform(float x);
    void SetCenterFrequency(float x);
    void SetFeedback(float x);
    void SetLevel(float x);
    void CommitLevel() { m_currentLevel = m_pendingLevel; }
    void SetSampleRate(float rate);
    void SetTempo(float bpm);
    // Anchors a tempo-locked LFO at a song position in beats.
    void SyncToSongPosition(float beats);

    // The frame the engine reads and writes (two floats, owned by the caller).
    void SetFrame(float* frame) { m_frame = frame; }
    // One frame in place: ProcessFrames of the one frame.
    void ProcessFrame();
    // Frames from in to out (interleaved stereo; in may be out); the frame pointer must be set
    // and ends holding the last frame's output. Every frame steps the level's glide and the LFO;
    // the all-pass coefficients are held for steps of kCoefficientFrames frames, each taken from
    // the LFO's reading at the step's middle (read at its first frame, that phase plus 7.5
    // increments), and a change of mode, sweep, waveform or phase starts a new step at the next
    // frame. Both channels run at once. How a stream is cut into
    // calls does not change the output.
    void ProcessFrames(const float* in, float* out, int frames);

    // The frames of one step of the all-pass coefficients.
    static constexpr int kCoefficientFrames = 16;

    // The beats of an LFO cycle for a Sync index (0: free running).
    static double SyncBeats(int index);
    // The page's text for a Sync index 0..26.
    static const char* SyncText(int index);
    // Hz of a Rate value.
    static float RateHz(float x);

    // State views.
    int GetMode() const { return m_mode; }
    bool IsEnabled() const { return m_enabled; }
    int GetWaveform() const { return m_waveform; }
    float GetLfoRate() const { return m_lfoRate; }
    float GetLfoPhase() const { return m_lfoPhase; }
    void SetLfoPhase(float phase)
    {
        m_lfoPhase = phase;
        m_coefficientFrames = 0;
    }
    float GetLfoIncrement() const { return m_lfoIncrement; }
    double GetSyncPeriod() const { return m_syncPeriod; }
    float GetTempo() const { return m_tempo; }
    float GetCurrentLevel() const { return m_currentLevel; }
    float GetPendingLevel() const { return m_pendingLevel; }
    float GetSampleRate() const { return m_sampleRate; }
    const float* GetTable(int waveform) const;
    CPhaserAllpass& Channel(int i) { return m_channel[i]; }

private:
    void UpdateIncrement() { m_lfoIncrement = m_lfoRate * 65536.0f / m_sampleRate; }
    template <bool kMono>
    void ProcessChannels(const float* in, float* out, int frames);

    float* m_frame = nullptr;
    CPhaserAllpass m_channel[2];
    float m_sampleRate = 44100.0f;
    int m_glideCounter = 0;
    const float* m_currentTable = nullptr;
    int m_mode = PHASER_OFF;
    int m_waveform = 0;
    float m_depthValue = 0.0f;
    float m_rateValue = 0.0f;
    float m_feedbackValue = 0.0f;
    float m_pendingLevel = 0.0f;
    float m_currentLevel = 0.0f;
    double m_syncPeriod = 0.0;
    float m_tempo = 100.0f;
    float m_syncValue = 0.0f;
    float m_lfoRate = 0.0f;
    float m_lfoPhase = 0.0f;
    float m_lfoIncrement = 0.0f;
    int m_coefficientFrames = 0;          // frames left with the coefficients below; 0: a new step
    float m_coefficient[2] = {0.0f, 0.0f}; // the all-pass coefficient of each channel
    bool m_enabled = false;
};
