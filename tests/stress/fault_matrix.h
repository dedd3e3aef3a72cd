// Fault injection at every transaction of a job: the job runs once fault-free to count its own
// transactions, then once for each index k with the simulator failing the job's k-th
// transaction. Each scenario says what must hold after a failure at k; the driver checks what
// holds for every job: the fault met the k-th transaction, the job sent nothing after it, and
// the connection engine is connected again (after an unplug, once the simulator is plugged back)
// before the next run. After an unplug the job is run once more before the plug, and fails as
// it would at its first transaction.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "faults.h"
#include "link/memory_map.h"
#include "support/service_fixture.h"

namespace Corvane::Lumera::Testing {

using Sim::Fault;
using Sim::Transaction;

inline const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::NoAnswer: return "NoAnswer";
    case Fault::BadChecksum: return "BadChecksum";
    case Fault::WrongCommand: return "WrongCommand";
    case Fault::WrongAddress: return "WrongAddress";
    case Fault::WrongCount: return "WrongCount";
    case Fault::CutReply: return "CutReply";
    case Fault::Unplug: return "Unplug";
    }
    return "?";
}

// Faults the host sees at once, tried at every index, and those that cost the host's 500 ms read
// timeout, tried at a spread of indices.
inline const std::vector<Fault> kImmediateFaults = {Fault::BadChecksum, Fault::WrongCommand, Fault::WrongAddress,
                                                    Fault::WrongCount, Fault::Unplug};
inline const std::vector<Fault> kTimedFaults = {Fault::NoAnswer, Fault::CutReply};

inline bool IsClockRead(const Transaction& t) { return t.comando == 0 && t.direccion == Address::Clock; }
inline bool IsBatteryRead(const Transaction& t) { return t.comando == 0 && t.direccion == Address::Battery; }

// How a job's transactions are told from the connection engine's (identity, bit rate, and the
// battery and clock polls).
struct JobTraffic {
    // The transactions only the job makes.
    std::function<bool(const Transaction&)> own;
    // The job's second transaction is a clock read, which the polls make too (the uploads).
    bool clockReadSecond = false;
};

// The predicate for InjectFaultWhen that picks the job's k-th (0-based) transaction, counting
// the job's transactions itself as the simulator hears them.
//
// The uploads' clock read looks like a poll's. The polls read battery and clock strictly in
// turn, so a clock read heard after a poll's clock read and before the next battery read is
// the job's. For k at the clock read, the run starts once a poll's clock read has been heard
// (SawPollClock) and the job's clock read normally follows within microseconds, long before the
// next battery read 250 ms later; when a battery read comes first after all, the run is void
// (nothing is faulted) and is made again.
class NthJobTransaction {
public:
    NthJobTransaction(JobTraffic traffic, std::size_t k) : state_(std::make_shared<State>()) {
        state_->traffic = std::move(traffic);
        state_->k = k;
    }

    bool operator()(const Transaction& t) const {
        State& s = *state_;
        std::lock_guard lock(s.mutex);
        const bool clockTarget = s.traffic.clockReadSecond && s.k == 1;
        if (!clockTarget) {
            if (!s.traffic.own(t)) return false;
            std::size_t index = s.ownSeen++;
            if (s.traffic.clockReadSecond && index >= 1) ++index;  // the clock read was index 1
            if (index == s.k) s.hit = true;
            return index == s.k;
        }
        if (s.traffic.own(t)) {
            // A job transaction after its first: the clock read went by unrecognised.
            if (++s.ownSeen > 1) s.voided = true;
            return false;
        }
        if (IsBatteryRead(t)) {
            if (s.ownSeen == 1) s.voided = true;  // the poll may now read the clock first
            s.pollOwesClock = true;
            return false;
        }
        if (!IsClockRead(t) || s.voided) return false;
        if (s.ownSeen == 0) {  // no job yet: the poll's
            s.pollOwesClock = false;
            s.sawPollClock.store(true);
            return false;
        }
        if (s.pollOwesClock || !s.sawPollClock.load()) {
            s.voided = true;
            return false;
        }
        s.hit = true;
        return true;
    }

    bool NeedsPollClock() const { return state_->traffic.clockReadSecond && state_->k == 1; }
    bool SawPollClock() const { return state_->sawPollClock.load(); }
    bool Hit() const {
        std::lock_guard lock(state_->mutex);
        return state_->hit;
    }
    bool Voided() const {
        std::lock_guard lock(state_->mutex);
        return state_->voided;
    }

private:
    struct State {
        std::mutex mutex;
        JobTraffic traffic;
        std::size_t k = 0;
        std::size_t ownSeen = 0;
        bool pollOwesClock = true;  // not known until a poll's clock read is heard
        std::atomic<bool> sawPollClock{false};
        bool hit = false;
        bool voided = false;
    };
    std::shared_ptr<State> state_;
};

// Indices for the faults that wait out the timeout: the first, the second (the uploads' clock
// read), the last and a few between.
inline std::vector<std::size_t> Spread(std::size_t count) {
    std::set<std::size_t> picked;
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}, count / 4, count / 2, 3 * count / 4, count - 1}) {
        if (k < count) picked.insert(k);
    }
    return {picked.begin(), picked.end()};
}
inline std::vector<std::size_t> Every(std::size_t count) {
    std::vector<std::size_t> all(count);
    for (std::size_t k = 0; k < count; ++k) all[k] = k;
    return all;
}

class FaultMatrixTest : public ServiceTest {
protected:
    // One job or command under test.
    struct Job {
        JobTraffic traffic;
        // Before every run (fault-free or not): lay the instrument's contents, clear the folder.
        std::function<void()> prepare = [] {};
        // Runs it to its end and returns its result.
        std::function<EResult()> run;
        // After a run with `fault` at transaction k (the result is checked already).
        std::function<void(Fault fault, std::size_t k)> check = [](Fault, std::size_t) {};
    };

    void Connect() {
        StartAndConnect();
        events.Clear();
    }

    // The job's own transactions in the log, in order.
    std::vector<Transaction> OwnTraffic(const JobTraffic& traffic) const {
        std::vector<Transaction> own;
        for (const Transaction& t : sim.Log()) {
            if (traffic.own(t)) own.push_back(t);
        }
        return own;
    }

    // Runs the job fault-free, checks its result and returns how many transactions it made.
    std::size_t CountTransactions(const Job& job, EResult expected) {
        job.prepare();
        sim.ClearLog();
        EXPECT_EQ(job.run(), expected) << "the fault-free run";
        const std::size_t own = OwnTraffic(job.traffic).size();
        if (!job.traffic.clockReadSecond) return own;
        // The uploads: one more, the clock read, heard between the job's first two.
        const std::vector<Transaction> log = sim.Log();
        std::size_t seen = 0, clockReads = 0;
        for (const Transaction& t : log) {
            if (job.traffic.own(t) && ++seen == 2) break;
            if (seen == 1 && IsClockRead(t)) ++clockReads;
        }
        EXPECT_GE(clockReads, 1u) << "no clock read between the job's first two transactions";
        return own + 1;
    }

    // One run with `fault` at the job's k-th transaction; every result must be `expected`.
    void RunFaulted(const Job& job, Fault fault, std::size_t k, EResult expected) {
        SCOPED_TRACE(std::string(FaultName(fault)) + " at transaction " + std::to_string(k));
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 5) << "the clock read could not be told from a poll's";
            ASSERT_TRUE(WaitUntil([] { return LMRService::Conectado(); })) << "not connected before the run";
            job.prepare();
            sim.ClearLog();
            const int connected = events.Count("OnConnected");
            const int disconnected = events.Count("OnDisconnected");
            const NthJobTransaction target(job.traffic, k);
            sim.InjectFaultWhen(fault, target);
            if (target.NeedsPollClock()) {
                ASSERT_TRUE(WaitUntil([&] { return target.SawPollClock(); })) << "no poll of the clock";
            }
            const EResult result = job.run();
            sim.ClearFaults();
            ++runs_;
            if (target.Voided() && !target.Hit()) {
                ++voided_;
                continue;  // fault-free after all: made again
            }
            EXPECT_TRUE(target.Hit()) << "the job ended before its transaction " << k;
            EXPECT_EQ(result, expected);

            // The fault met exactly one transaction, and the job sent nothing after it.
            const std::vector<Transaction> log = sim.Log();
            const auto faulted = std::count_if(log.begin(), log.end(), [](const Transaction& t) { return t.fault.has_value(); });
            EXPECT_EQ(faulted, 1);
            const std::size_t own = OwnTraffic(job.traffic).size();
            const std::size_t ownUpToK = job.traffic.clockReadSecond ? std::max<std::size_t>(k, 1) : k + 1;
            EXPECT_EQ(own, ownUpToK) << "job transactions after the failed one";

            job.check(fault, k);

            if (fault == Fault::Unplug) {
                // While the instrument is away the job fails at once, as a failure at its first
                // transaction would.
                job.prepare();
                EXPECT_EQ(job.run(), expected) << "while unplugged";
                job.check(fault, 0);
                sim.Plug();
                EXPECT_TRUE(events.WaitFor("OnConnected", connected + 1)) << "no reconnection after the replug";
            }
            EXPECT_TRUE(WaitUntil([] { return LMRService::Conectado(); })) << "not connected after the run";
            if (events.Count("OnDisconnected") > disconnected) ++disconnects_[FaultName(fault)];
            return;
        }
    }

    // The whole matrix for one job: every fault of `faults` at each index `indices` gives.
    void RunMatrix(const Job& job, const std::vector<Fault>& faults, std::size_t count,
                   const std::function<std::vector<std::size_t>(std::size_t)>& indices, EResult expected) {
        for (const Fault fault : faults) {
            for (const std::size_t k : indices(count)) {
                RunFaulted(job, fault, k, expected);
                if (HasFatalFailure()) return;
            }
        }
    }

    // A line for the test's output: how many runs, how long, which faults disconnected.
    void Report(const std::string& what, std::chrono::steady_clock::time_point start) const {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "[fault matrix] " << what << ": " << runs_ << " runs (" << voided_ << " void) in " << seconds
                  << " s; disconnects:";
        for (const auto& [name, n] : disconnects_) std::cout << " " << name << " " << n;
        std::cout << "\n";
    }

    int runs_ = 0;
    int voided_ = 0;
    std::map<std::string, int> disconnects_;
};

}  // namespace Corvane::Lumera::Testing
