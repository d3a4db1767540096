/*
 * Moves rows through two slots and one worker thread. AddRow counts rows into m_filling; when the
 * count reaches m_interval, it swaps slots, settles the slot on the worker and launches the full
 * one. Flush loops until no slot is being sent, held back or filled. Send hands the worker one
 * packaged task at a time, and the thread is started on first use.
 */
#include "PipelinedExecutor.h"

#include <utility>

namespace velmora {

void TPipelinedExecutor::LaunchWaiting() {
    if (m_waiting >= 0)
        Launch(std::exchange(m_waiting, -1));
}

void TPipelinedExecutor::AddRow(qint64 row) {
    if (SlotRows(m_filling) == 0)
        SlotFirstRow(m_filling) = row;
    if (++SlotRows(m_filling) < m_interval)
        return;
    // The full slot goes out once the one before it is settled; the rows go on into that one.
    const int full = m_filling;
    // The slots are swapped before Settle, so if Settle throws, rows keep going into the other
    // slot while the full one waits in m_waiting.
    m_filling = 1 - m_filling;
    ClearFailures();
    try {
        Settle(false);
    } catch (...) {
        m_waiting = full;
        throw;
    }
    Launch(full);
}

void TPipelinedExecutor::Flush() {
    ClearFailures();
    while (true) {
        if (m_sending >= 0) {
            Settle(false);
        } else if (m_waiting >= 0) {
            Launch(std::exchange(m_waiting, -1));
        } else if (SlotRows(m_filling) > 0) {
            const int last = m_filling;
            m_filling = 1 - m_filling;
            // The partly filled slot is sent as well; the loop then settles it and returns once
            // both slots are empty.
            Launch(last);
        } else {
            return;
        }
    }
}

void TPipelinedExecutor::Finish() {
    if (m_sending >= 0) {
        ClearFailures();
        Settle(false);
    }
}

void TPipelinedExecutor::ResetSlots() {
    m_filling = 0;
    m_sending = m_waiting = -1;
}

void TPipelinedExecutor::WaitForWorker() {
    if (m_sent.valid())
        m_sent.wait();
}

TPipelinedExecutor::~TPipelinedExecutor() {
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void TPipelinedExecutor::Send(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    m_sent = task.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = std::move(task);
    }
    // The thread is created by the first Send and reused for later jobs. Because the job is stored
    // under the mutex before the notify, WorkerLoop's wait predicate sees it and no wakeup is
    // lost.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { WorkerLoop(); });
    else
        m_wake.notify_one();
}

void TPipelinedExecutor::WorkerLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        // After a stop, a job that is still stored is run first; the loop returns only when no job
        // is left.
        m_wake.wait(lock, [this] { return m_stop || m_job.valid(); });
        if (!m_job.valid())
            return; // stopped with nothing left to run
        std::packaged_task<void()> job = std::move(m_job);
        lock.unlock();
        job(); // an exception reaches m_sent
        lock.lock();
    }
}

} // namespace velmora
