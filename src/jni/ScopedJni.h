// Scoped holders of host resources, copying deleted.
#pragma once
#include <jni.h>

#include <cstring>

#include "common/SecureZero.h"

// The modified-UTF-8 characters of a host string; a null string gives null.
// With kWipe the copy the VM made is wiped before it goes back (a password).
class ScopedUtfChars {
public:
    enum Wipe { kKeep, kWipe };
    ScopedUtfChars(JNIEnv* env, jstring s, Wipe wipe = kKeep) : env_(env), s_(s), wipe_(wipe) {
        jboolean isCopy = JNI_FALSE;
        if (s_ != nullptr) chars_ = env_->GetStringUTFChars(s_, &isCopy);
        copy_ = isCopy == JNI_TRUE;
    }
    ~ScopedUtfChars() {
        if (chars_ == nullptr) return;
        // Only a copy of the VM's is ours to write.
        if (wipe_ == kWipe && copy_) SecureZero(const_cast<char*>(chars_), std::strlen(chars_));
        env_->ReleaseStringUTFChars(s_, chars_);
    }
    ScopedUtfChars(const ScopedUtfChars&) = delete;
    ScopedUtfChars& operator=(const ScopedUtfChars&) = delete;

    const char* c_str() const { return chars_; }
    size_t size() const { return chars_ == nullptr ? 0 : std::strlen(chars_); }

private:
    JNIEnv* env_;
    jstring s_;
    Wipe wipe_;
    bool copy_ = false;
    const char* chars_ = nullptr;
};

// A local reference deleted at scope exit.
template <typename T>
class ScopedLocalRef {
public:
    ScopedLocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~ScopedLocalRef() {
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    }
    ScopedLocalRef(const ScopedLocalRef&) = delete;
    ScopedLocalRef& operator=(const ScopedLocalRef&) = delete;
    T get() const { return ref_; }

private:
    JNIEnv* env_;
    T ref_;
};
