/* A test-only ALSA PCM plug-in, "fault": behaves like "null" (takes every frame at once, records
 * silence) until its control file asks for a fault:
 *   busy   the next open is refused with EBUSY;
 *   nodev  the running stream fails with ENODEV at its next transfer;
 *   stall  the stream stops moving (no progress, never ready) until the file says otherwise.
 * The control file is the PCM's "control" setting; a missing or empty file asks for nothing.
 * Used as:  pcm_type.fault { lib "/path/libasound_module_pcm_fault.so" }
 *           pcm.name { type fault control "/path/to/control" } */

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

enum fault_mode { FAULT_NONE, FAULT_BUSY, FAULT_NODEV, FAULT_STALL };

struct fault_pcm {
    snd_pcm_ioplug_t io;
    char* control;
    int ready_fd; /* always readable */
    int stall_fd; /* never readable */
    snd_pcm_uframes_t moved; /* frames taken (playback) or made (capture) */
    snd_pcm_sframes_t frozen; /* the position while stalled, -1 otherwise */
};

static enum fault_mode read_mode(const char* control)
{
    char text[16] = {0};
    FILE* file = control ? fopen(control, "r") : NULL;
    if (!file)
        return FAULT_NONE;
    size_t got = fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    text[got] = 0;
    if (strncmp(text, "busy", 4) == 0)
        return FAULT_BUSY;
    if (strncmp(text, "nodev", 5) == 0)
        return FAULT_NODEV;
    if (strncmp(text, "stall", 5) == 0)
        return FAULT_STALL;
    return FAULT_NONE;
}

static int fault_start(snd_pcm_ioplug_t* io)
{
    struct fault_pcm* fault = io->private_data;
    return read_mode(fault->control) == FAULT_NODEV ? -ENODEV : 0;
}

static int fault_stop(snd_pcm_ioplug_t* io)
{
    (void)io;
    return 0;
}

static snd_pcm_sframes_t fault_pointer(snd_pcm_ioplug_t* io)
{
    struct fault_pcm* fault = io->private_data;
    /* A failing position would read as an xrun: a gone device fails its transfers instead. */
    enum fault_mode mode = read_mode(fault->control);
    snd_pcm_sframes_t position;
    if (io->stream == SND_PCM_STREAM_PLAYBACK)
        position = (snd_pcm_sframes_t)(fault->moved % io->buffer_size);
    else
        position = (snd_pcm_sframes_t)((io->appl_ptr + io->period_size) % io->buffer_size);
    if (mode == FAULT_STALL)
    {
        if (fault->frozen < 0)
            fault->frozen = position;
        return fault->frozen;
    }
    fault->frozen = -1;
    return position;
}

static snd_pcm_sframes_t fault_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    struct fault_pcm* fault = io->private_data;
    if (read_mode(fault->control) == FAULT_NODEV)
        return -ENODEV;
    /* At most a period at a time, so that the position never wraps a whole buffer. */
    if (size > io->period_size)
        size = io->period_size;
    if (io->stream == SND_PCM_STREAM_CAPTURE)
        snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    fault->moved += size;
    return (snd_pcm_sframes_t)size;
}

static int fault_poll_count(snd_pcm_ioplug_t* io)
{
    (void)io;
    return 1;
}

static int fault_poll_descriptors(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int space)
{
    struct fault_pcm* fault = io->private_data;
    if (space < 1)
        return -EINVAL;
    pfd->fd = read_mode(fault->control) == FAULT_STALL ? fault->stall_fd : fault->ready_fd;
    pfd->events = POLLIN;
    pfd->revents = 0;
    return 1;
}

static int fault_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
    *revents = 0;
    if (nfds >= 1 && (pfd->revents & POLLIN))
        *revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
    return 0;
}

static int fault_prepare(snd_pcm_ioplug_t* io)
{
    struct fault_pcm* fault = io->private_data;
    fault->moved = 0;
    fault->frozen = -1;
    return 0;
}

static int fault_close(snd_pcm_ioplug_t* io)
{
    struct fault_pcm* fault = io->private_data;
    close(fault->ready_fd);
    close(fault->stall_fd);
    free(fault->control);
    free(fault);
    return 0;
}

static const snd_pcm_ioplug_callback_t fault_callbacks = {
    .start = fault_start,
    .stop = fault_stop,
    .pointer = fault_pointer,
    .transfer = fault_transfer,
    .close = fault_close,
    .prepare = fault_prepare,
    .poll_descriptors_count = fault_poll_count,
    .poll_descriptors = fault_poll_descriptors,
    .poll_revents = fault_poll_revents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(fault)
{
    const char* control = NULL;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "control") == 0)
        {
            if (snd_config_get_string(n, &control) < 0)
                return -EINVAL;
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    (void)root;
    if (read_mode(control) == FAULT_BUSY)
        return -EBUSY;

    struct fault_pcm* fault = calloc(1, sizeof(*fault));
    if (!fault)
        return -ENOMEM;
    fault->control = control ? strdup(control) : NULL;
    fault->ready_fd = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    fault->stall_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    fault->frozen = -1;
    fault->io.version = SND_PCM_IOPLUG_VERSION;
    fault->io.name = "Fault test PCM";
    fault->io.callback = &fault_callbacks;
    fault->io.private_data = fault;
    fault->io.poll_fd = fault->ready_fd;
    fault->io.poll_events = POLLIN;
    int err = snd_pcm_ioplug_create(&fault->io, name, stream, mode);
    if (err < 0)
    {
        close(fault->ready_fd);
        close(fault->stall_fd);
        free(fault->control);
        free(fault);
        return err;
    }
    static const unsigned int accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S24_3LE, SND_PCM_FORMAT_S24_LE,
                                           SND_PCM_FORMAT_S32_LE};
    if ((err = snd_pcm_ioplug_set_param_list(&fault->io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&fault->io, SND_PCM_IOPLUG_HW_FORMAT, 4, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&fault->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&fault->io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&fault->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&fault->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0)
    {
        snd_pcm_ioplug_delete(&fault->io);
        return err;
    }
    *pcmp = fault->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(fault);
