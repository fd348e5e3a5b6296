#pragma once

#include "Win32.h"

// The register of persistent class ids: the high word of every chunk tag in a project file.
// Every persisted class has its own id; a class declares its id from here (or the same value).
// 0x6017 is not assigned.
namespace PersistClassId
{
    constexpr WORD FileHeader = 0x0000;
    constexpr WORD TableOfContents = 0x0001;
    constexpr WORD MvFile = 0x6000;
    constexpr WORD ProjMetrics = 0x6001;
    constexpr WORD MidiDoc = 0x6002;
    constexpr WORD Pattern = 0x6003;
    constexpr WORD NivoEvent = 0x6004;
    constexpr WORD Track = 0x6005;
    constexpr WORD PatternInstance = 0x6006;
    constexpr WORD FxChain = 0x6007;
    constexpr WORD FxWrap = 0x6008;
    constexpr WORD SynthWrap = 0x6009;
    constexpr WORD Timeline = 0x600A;
    constexpr WORD Tempo = 0x600B;
    constexpr WORD TempoMap = 0x600C;
    constexpr WORD MeterKey = 0x600D;
    constexpr WORD MeterKeySigMap = 0x600E;
    constexpr WORD AuxBus = 0x600F;
    constexpr WORD MainBus = 0x6010;
    constexpr WORD MidiMsg = 0x6011;
    constexpr WORD MvRCParam = 0x6012;
    constexpr WORD RCParamMap = 0x6013;
    constexpr WORD MainFrame = 0x6014;
    constexpr WORD LegacyTrackInspectorBar = 0x6015;
    constexpr WORD LegacyPatternEditorBar = 0x6016;
    constexpr WORD Transport = 0x6018;
    constexpr WORD NivoChain = 0x6019;
    constexpr WORD NivoFilterWrap = 0x601A;
    constexpr WORD LegacyPatternBinBar = 0x601B;
    constexpr WORD MvRCCommand = 0x601C;
    constexpr WORD RCCommandMap = 0x601D;
    constexpr WORD MidiSyncGen = 0x601E;
    constexpr WORD Patch = 0x601F;
    constexpr WORD TabInspectorBar = 0x6020;
    constexpr WORD AudPersist = 0x6021;
    constexpr WORD AudEvent = 0x6022;
    constexpr WORD Arpeggiator = 0x6023;
    constexpr WORD InspectorTabView = 0x6024;
    constexpr WORD PatternInstanceGroove = 0x6025;
    constexpr WORD GroovePaneList = 0x6026;
    constexpr WORD GroovePane = 0x6027;
    constexpr WORD GroovePaneGrooveNames = 0x6028;
    constexpr WORD OutputBranch = 0x6029;
    constexpr WORD GrooveClip = 0x602A;
    constexpr WORD DocCompatibility = 0x602B;
}
