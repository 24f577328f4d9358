#pragma once

#include <string>
#include <utility>
#include <variant>

namespace grubble {

// Why a store operation failed, in words fit for the user's error notice.
struct StoreError {
    std::string message;
};

// The outcome of a store operation: a value or the reason it failed. The store never throws;
// every caller decides what a failure means for it.
template <typename T>
class StoreResult {
public:
    StoreResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    StoreResult(StoreError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only for a result that is ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Empty for a result that is ok().
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).message;
    }

private:
    std::variant<T, StoreError> state_;
};

// The outcome of an operation that yields nothing but success or a reason.
template <>
class StoreResult<void> {
public:
    StoreResult() = default;
    StoreResult(StoreError error) : failed_(true), message_(std::move(error.message)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return message_; }

private:
    bool failed_ = false;
    std::string message_;
};

using StoreStatus = StoreResult<void>;

}  // namespace grubble
