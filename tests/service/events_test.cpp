// Event lists: add, remove and raise semantics, exceptions, and re-entrancy.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/job_events.h"
#include "link/link_events.h"
#include "link/link_state.h"
#include "lumera/LMRService.h"
#include "service/default_service.h"
#include "service/event_list.h"

namespace Corvane::Lumera {
namespace {

using Service::LMRService;

// "A1" for handler A called with 1. Built by appending: `"A" + std::to_string(v)` makes g++ 12
// warn falsely at -O3 (-Wrestrict inside std::string, GCC bug 105329).
std::string Call(char handler, int32_t v) {
    std::string call(1, handler);
    call += std::to_string(v);
    return call;
}

std::vector<std::string>* g_calls = nullptr;
void FreeA(int32_t v) { g_calls->push_back(Call('A', v)); }
void FreeB(int32_t v) { g_calls->push_back(Call('B', v)); }

struct Window {
    std::vector<std::string>* calls;
    std::string name;
    void OnProgress(int32_t v) { calls->push_back(name + std::to_string(v)); }
};

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls = &calls; }
    std::vector<std::string> calls;
};

TEST_F(EventsTest, EqualityIsFunctionAndTarget) {
    Window w1{&calls, "w1"}, w2{&calls, "w2"};
    using H = Handler<int32_t>;
    EXPECT_TRUE(H(&FreeA) == H(&FreeA));
    EXPECT_FALSE(H(&FreeA) == H(&FreeB));
    EXPECT_TRUE(H(&w1, &Window::OnProgress) == H(&w1, &Window::OnProgress));
    EXPECT_FALSE(H(&w1, &Window::OnProgress) == H(&w2, &Window::OnProgress));
    int tag = 0, other = 0;
    EXPECT_TRUE(H(tag, [](int32_t) {}) == H(tag, [](int32_t) {}));
    EXPECT_FALSE(H(tag, [](int32_t) {}) == H(other, [](int32_t) {}));
}

TEST_F(EventsTest, AddTwiceCallsTwiceRemoveTakesTheLatest) {
    std::recursive_mutex lock;
    EventList<int32_t> list(lock);
    list.Add(Handler<int32_t>(&FreeA));
    list.Add(Handler<int32_t>(&FreeB));
    list.Add(Handler<int32_t>(&FreeA));
    list.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "B1", "A1"}));

    calls.clear();
    list.Remove(Handler<int32_t>(&FreeA));  // the one added last
    list.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A2", "B2"}));

    calls.clear();
    Window absent{&calls, "x"};
    list.Remove(Handler<int32_t>(&absent, &Window::OnProgress));  // not there: nothing changes
    list.Remove(Handler<int32_t>(&FreeA));
    list.Remove(Handler<int32_t>(&FreeA));
    list.Raise(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"B3"}));
}

TEST_F(EventsTest, ChangesDuringARaisingTakeEffectFromTheNext) {
    std::recursive_mutex lock;
    EventList<int32_t> list(lock);
    int tag = 0;
    const Handler<int32_t> adder(tag, [&](int32_t v) {
        calls.push_back("adder" + std::to_string(v));
        list.Add(Handler<int32_t>(&FreeB));
        list.Remove(Handler<int32_t>(&FreeA));
    });
    list.Add(adder);
    list.Add(Handler<int32_t>(&FreeA));
    list.Raise(1);  // FreeA still called: it was present when the raising started
    EXPECT_EQ(calls, (std::vector<std::string>{"adder1", "A1"}));
    calls.clear();
    list.Remove(adder);
    list.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"B2"}));
}

TEST_F(EventsTest, AThrowingHandlerSkipsTheLaterOnesForThatRaisingOnly) {
    int tag = 0;
    const LMRService::ValueHandler thrower(tag, [&](int32_t v) {
        calls.push_back(Call('T', v));
        if (v == 1) throw std::runtime_error("handler failed");
    });
    LMRService::add_OnULProgress(LMRService::ValueHandler(&FreeA));
    LMRService::add_OnULProgress(thrower);
    LMRService::add_OnULProgress(LMRService::ValueHandler(&FreeB));
    RaiseOnULProgress(DefaultJobContext().events, 1);  // the exception is discarded
    RaiseOnULProgress(DefaultJobContext().events, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "T1", "A2", "T2", "B2"}));
}

TEST_F(EventsTest, EveryJobEventDiscardsExceptions) {
    int tag = 0;
    const LMRService::EventHandler e(tag, [] { throw 1; });
    const LMRService::ValueHandler v(tag, [](int32_t) { throw std::logic_error("x"); });
    const LMRService::IndexHandler i(tag, [](int32_t, int32_t) { throw "text"; });
    LMRService::add_OnConnected(e);
    LMRService::add_OnDisconnected(e);
    LMRService::add_OnDLProgress(v);
    LMRService::add_OnDLFinish(e);
    LMRService::add_OnULProgress(v);
    LMRService::add_OnULFinish(e);
    LMRService::add_OnULFechayHoraError(e);
    LMRService::add_OnULValoresFinish(e);
    LMRService::add_OnULAnalisisInit(i);
    LMRService::add_OnULFdrProgress(v);
    LMRService::add_OnULFdrFinish(e);
    LMRService::add_OnULFdrFechayHoraError(e);
    LMRService::add_OnULFdrAnalisisInit(i);
    LMRService::add_OnULFdrTendenciasInit(e);
    LMRService::add_OnULFdrOdsInit(i);
    EXPECT_NO_THROW({
        RaiseOnConnected(Link().events);
        RaiseOnDisconnected(Link().events);
        RaiseOnDLProgress(DefaultJobContext().events, 1);
        RaiseOnDLFinish(DefaultJobContext().events);
        RaiseOnULProgress(DefaultJobContext().events, 1);
        RaiseOnULFinish(DefaultJobContext().events);
        RaiseOnULFechayHoraError(DefaultJobContext().events);
        RaiseOnULValoresFinish(DefaultJobContext().events);
        RaiseOnULAnalisisInit(DefaultJobContext().events, 1, 2);
        RaiseOnULFdrProgress(DefaultJobContext().events, 1);
        RaiseOnULFdrFinish(DefaultJobContext().events);
        RaiseOnULFdrFechayHoraError(DefaultJobContext().events);
        RaiseOnULFdrAnalisisInit(DefaultJobContext().events, 1, 2);
        RaiseOnULFdrTendenciasInit(DefaultJobContext().events);
        RaiseOnULFdrOdsInit(DefaultJobContext().events, 1, 2);
    });
}

TEST_F(EventsTest, RaisingWithNoHandlersDoesNothing) {
    std::recursive_mutex lock;
    EventList<> list(lock);
    list.Raise();
    EXPECT_EQ(list.Size(), 0u);
}

}  // namespace
}  // namespace Corvane::Lumera
