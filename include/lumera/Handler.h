// A comparable event handler: a callable plus an identity (the function and its target object).
//
// Two handlers are equal when they name the same function on the same target object, which is
// what removing a handler from an event compares. A handler is built from
//   - a free function:                  Handler<int32_t>(&OnProgress)
//   - a member function and its object: Handler<int32_t>(&window, &Window::OnProgress)
//   - any callable with an explicit identity, for lambdas:
//                                       Handler<int32_t>(tag, [&](int32_t v) { ... })
//     where `tag` is any object whose address identifies the handler.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Corvane::Lumera {

template <class... Args>
class Handler {
public:
    using FreeFunction = void (*)(Args...);

    explicit Handler(FreeFunction fn) : call_(fn), type_(&typeid(FreeFunction)) {
        Remember(fn);
    }

    template <class T>
    Handler(T* target, void (T::*method)(Args...))
        : call_([target, method](Args... a) { (target->*method)(std::forward<Args>(a)...); }),
          target_(target), type_(&typeid(method)) {
        Remember(method);
    }

    template <class T>
    Handler(const T* target, void (T::*method)(Args...) const)
        : call_([target, method](Args... a) { (target->*method)(std::forward<Args>(a)...); }),
          target_(target), type_(&typeid(method)) {
        Remember(method);
    }

    template <class Tag, class F,
              class = std::enable_if_t<std::is_invocable_r_v<void, F&, Args...>>>
    Handler(const Tag& identity, F&& fn)
        : call_(std::forward<F>(fn)), target_(&identity), type_(&typeid(Tag)) {}

    void operator()(Args... a) const { call_(std::forward<Args>(a)...); }

    friend bool operator==(const Handler& x, const Handler& y) {
        return x.target_ == y.target_ && *x.type_ == *y.type_ && x.function_ == y.function_;
    }

private:
    template <class P>
    void Remember(const P& p) {
        static_assert(sizeof(P) <= sizeof(function_), "function pointer too large");
        std::memcpy(function_.data(), &p, sizeof(P));
    }

    std::function<void(Args...)> call_;
    const void* target_ = nullptr;
    const std::type_info* type_;
    std::array<unsigned char, 2 * sizeof(void*)> function_{};
};

}  // namespace Corvane::Lumera
