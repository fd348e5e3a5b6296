#pragma once

// IScheduleClient: what the schedule thread calls when one of the client's timers is due.
// A plain abstract class (no IUnknown): the schedule thread does not count its clients; a client
// removes its timers before it goes away.
// Threads: OnScheduleTimer runs on the schedule thread with the schedule lock held.
class IScheduleClient
{
public:
    // [timer] may block (briefly: the schedule lock is held). timerId is the id AddTimer gave out.
    virtual void OnScheduleTimer(int timerId) = 0;

protected:
    ~IScheduleClient() = default;
};
