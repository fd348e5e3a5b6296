/*
 * Decodes the I/O controls of a kernel-streaming pin and passes the work to the virtual methods of
 * the pin kind. IoControl checks the input buffer's size, then sends properties to Property,
 * transfers to Stream and resets to BeginReset. Property answers the format from m_format and gets
 * state, framing and statistics from the derived pin. Apart from Stream, which answers its own
 * request, each path ends in a KsAnswer call that carries the result.
 */
#include "CKsStreamPin.h"

#include "KsProperty.h"

#include <cstring>

BOOL CKsStreamPin::IoControl(DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
                             DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped)
{
    switch (dwIoControlCode)
    {
    case IOCTL_KS_PROPERTY: {
        if (!lpInBuffer || nInBufferSize < sizeof(KSPROPERTY))
            return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
        KSPROPERTY property;
        std::memcpy(&property, lpInBuffer, sizeof(property));
        return Property(property, lpOutBuffer, nOutBufferSize, lpBytesReturned, lpOverlapped);
    }
    case IOCTL_KS_WRITE_STREAM:
    case IOCTL_KS_READ_STREAM:
        // A read on a render pin and a write on a capture pin are both refused here, so Stream can
        // take its direction from m_bCapture.
        if ((dwIoControlCode == IOCTL_KS_READ_STREAM) != m_bCapture)
            return KsAnswerStatus(ERROR_INVALID_FUNCTION, lpOverlapped);
        return Stream(lpOutBuffer, nOutBufferSize, lpOverlapped);
    case IOCTL_KS_RESET_STATE: {
        if (!lpInBuffer || nInBufferSize < sizeof(ULONG))
            return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
        ULONG reset;
        std::memcpy(&reset, lpInBuffer, sizeof(reset));
        // Any other reset value succeeds without doing anything.
        if (reset == KSRESET_BEGIN)
            BeginReset();
        return KsAnswerStatus(ERROR_SUCCESS, lpOverlapped);
    }
    default:
        return KsAnswerStatus(ERROR_INVALID_FUNCTION, lpOverlapped);
    }
}

BOOL CKsStreamPin::Property(const KSPROPERTY& property, LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped)
{
    auto answer = [&](const void* value, DWORD size) {
        return KsAnswerProperty(value, size, lpOutBuffer, nOutBufferSize, lpBytesReturned, lpOverlapped);
    };
    const bool get = (property.Flags & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (property.Flags & KSPROPERTY_TYPE_SET) != 0;
    // Tested ahead of the connection set because it belongs to a different set; without the GET
    // flag it falls through to ERROR_SET_NOT_FOUND.
    if (property.Set == KSPROPSETID_MorvaneStreamStats && property.Id == KSPROPERTY_MORVANE_STREAM_STATS && get)
    {
        AUDIO_STREAM_STATS stats{};
        stats.cbSize = sizeof(stats);
        GetStats(&stats);
        return answer(&stats, sizeof(stats));
    }
    if (property.Set != KSPROPSETID_Connection)
        return KsAnswerStatus(ERROR_SET_NOT_FOUND, lpOverlapped);
    switch (property.Id)
    {
    case KSPROPERTY_CONNECTION_STATE:
        if (get)
        {
            const ULONG state = static_cast<ULONG>(GetState());
            return answer(&state, sizeof(state));
        }
        if (set)
        {
            // When a property is set, its new value arrives in the output buffer; the input buffer
            // holds only the property's identity.
            if (!lpOutBuffer || nOutBufferSize < sizeof(ULONG))
                return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
            ULONG state;
            std::memcpy(&state, lpOutBuffer, sizeof(state));
            // The value is unsigned and KSSTATE_STOP is 0, so one upper bound keeps the cast
            // within the four states.
            if (state > KSSTATE_RUN)
                return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
            // The answer waits for SetState to return and carries its error.
            return KsAnswerStatus(SetState(static_cast<KSSTATE>(state)), lpOverlapped);
        }
        break;
    case KSPROPERTY_CONNECTION_ALLOCATORFRAMING:
        if (get)
        {
            KSALLOCATOR_FRAMING framing{};
            framing.Frames = 2;
            framing.FrameSize = GetFramingBytes();
            return answer(&framing, sizeof(framing));
        }
        break;
    case KSPROPERTY_CONNECTION_DATAFORMAT:
        if (get)
            return answer(&m_format, sizeof(m_format));
        break;
    default:
        break;
    }
    // Reached for an unknown id, and for a known one asked for in a way it lacks, such as setting
    // the data format.
    return KsAnswerStatus(ERROR_NOT_FOUND, lpOverlapped);
}
