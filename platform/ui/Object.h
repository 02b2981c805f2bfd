#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/foundation/MainThread.h"

namespace ui {

// The name of a class without its namespaces, for dumps ("DemoViewController").
std::string ShortClassName(const std::type_info& type);

// Base of everything the UI layer points back to (views, controllers, delegates, targets). It
// carries a lifetime token so that a non-owning `Weak` reference, made even from `this` inside a
// constructor, reads as empty once the object is gone: a message to a destroyed delegate or
// target does nothing instead of crashing.
class Object {
public:
    Object() : life_(std::make_shared<char>(0)) {}
    Object(const Object&) : life_(std::make_shared<char>(0)) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    std::weak_ptr<const void> lifetime() const { return life_; }

private:
    std::shared_ptr<char> life_;
};

// A non-owning reference to an Object (or an interface deriving from it). get() gives null once
// the object has been destroyed. It may be copied anywhere, but only read on the main thread:
// the object it names could end on the main thread between the look and its use.
template <class T>
class Weak {
public:
    Weak() = default;
    Weak(std::nullptr_t) {} // NOLINT: implicit on purpose
    Weak(T* p) : ptr_(p) { // NOLINT
        if (p) life_ = p->lifetime();
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Weak(U* p) : Weak(static_cast<T*>(p)) {} // NOLINT
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Weak(const std::shared_ptr<U>& p) : Weak(static_cast<T*>(p.get())) {} // NOLINT
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Weak(const Weak<U>& o) : Weak(static_cast<T*>(o.get())) {} // NOLINT

    T* get() const {
        MENOLIA_ASSERT_MAIN_THREAD();
        return ptr_ && !life_.expired() ? ptr_ : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }
    bool operator==(const Weak& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<const void> life_;
};

} // namespace ui
