// An executor whose rows fill one of two slots while the other, full, is sent on a worker
// thread, so that reading and writing overlap. A full slot goes out once the one before it is
// settled; when that one was rejected (Settle throws with its bad rows), the full slot waits
// until the next Write or Flush sends it.
#pragma once

#include "DBWriteExecutor.h"

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace velmora {

class TPipelinedExecutor : public TDBWriteExecutor {
public:
    ~TPipelinedExecutor() override;
    // Sends every slot still held; throws at the first rejected one, leaving the later ones
    // for the next Flush.
    void Flush() override;
    // A slot still on the worker is written (or its failure reported) before the end.
    void Finish() override;

protected:
    // Slot i's row count and the run index of its first row.
    virtual int &SlotRows(int i) = 0;
    virtual qint64 &SlotFirstRow(int i) = 0;
    // Starts sending slot i on the worker (sets m_sending, and m_sent through Send).
    virtual void Launch(int i) = 0;
    // Runs the job on the worker thread, one job at a time; m_sent tells when it is done.
    void Send(std::function<void()> job);
    // Waits for the slot being sent and empties it; a rejected one is written again row by
    // row, which throws with its bad rows (kept beside earlier ones with keepEarlier).
    virtual void Settle(bool keepEarlier) = 0;

    // Sends the slot held back by a rejection; first thing of a Write.
    void LaunchWaiting();
    // Counts the row set into the filling slot; a full slot is handed to the worker.
    void AddRow(qint64 row);
    void ResetSlots();
    // The worker uses a slot's buffers: derived destructors wait for it first.
    void WaitForWorker();

    int m_filling = 0;  // the slot the rows go into
    int m_sending = -1; // the slot on the worker
    int m_waiting = -1; // a full slot held back because the one before it was rejected
    std::future<void> m_sent;

private:
    void WorkerLoop();

    // One thread for the whole run instead of one per slot.
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::packaged_task<void()> m_job; // valid while waiting for the worker
    bool m_stop = false;
};

} // namespace velmora
