#pragma once
// One lazily created instance of a process-wide service. The instance is made on the first
// access and lives until the exit handler destroys it explicitly; nothing destroys it at
// static destruction time, so no service dies under a host thread that is still running.
//
// Use it as a base (`class DeviceManager : public Singleton<DeviceManager>`) or on its own
// (`Singleton<PresetCache>::instance()`). T's constructor must be reachable from here.

#include <atomic>

namespace quorel {

template <class T>
class Singleton {
public:
    // The instance, made on first use. Null while the constructor is still running (an access
    // from code that the construction reaches, or from another thread meanwhile) and after
    // retire(). Lock-free once the instance exists, so the audio thread may call it.
    static T* instance() {
        if (T* existing = object.load(std::memory_order_acquire)) return existing;
        bool expected = false;
        if (!created.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            return object.load(std::memory_order_acquire);
        }
        T* made = new T();
        object.store(made, std::memory_order_release);
        alive.store(true, std::memory_order_release);
        return made;
    }

    // The instance when it exists; never creates one.
    static T* existingInstance() { return object.load(std::memory_order_acquire); }

    // Set from the start of the first construction on; cleared only by destroy().
    static bool isCreated() { return created.load(std::memory_order_acquire); }
    // Set once the constructor has returned, until the instance is destroyed.
    static bool isAlive() { return alive.load(std::memory_order_acquire); }

    // Deletes the instance and resets to the never-created state: a later access makes a new one.
    static void destroy() {
        deleteObject();
        created.store(false, std::memory_order_release);
    }

    // Deletes the instance for good: no later access in this process creates another one.
    static void retire() {
        created.store(true, std::memory_order_release);
        deleteObject();
    }

protected:
    Singleton() = default;
    virtual ~Singleton() = default;

private:
    static void deleteObject() {
        alive.store(false, std::memory_order_release);
        T* existing = object.exchange(nullptr, std::memory_order_acq_rel);
        delete existing;
    }

    static std::atomic<T*> object;
    static std::atomic<bool> created;
    static std::atomic<bool> alive;
};

// Not inline variables: a type whose instance a plug-in build's GUI object reaches too declares
// `extern template class Singleton<T>;` after its class and instantiates it in its source file,
// so the GUI object refers to the build's one copy instead of making a copy of its own.
template <class T>
std::atomic<T*> Singleton<T>::object{nullptr};
template <class T>
std::atomic<bool> Singleton<T>::created{false};
template <class T>
std::atomic<bool> Singleton<T>::alive{false};

}  // namespace quorel
