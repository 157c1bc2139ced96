// Scoped holders of host resources, copying deleted.
#pragma once
#include <jni.h>

#include <cstring>

// The modified-UTF-8 characters of a host string; a null string gives null.
class ScopedUtfChars {
public:
    ScopedUtfChars(JNIEnv* env, jstring s) : env_(env), s_(s) {
        if (s_ != nullptr) chars_ = env_->GetStringUTFChars(s_, nullptr);
    }
    ~ScopedUtfChars() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(s_, chars_);
    }
    ScopedUtfChars(const ScopedUtfChars&) = delete;
    ScopedUtfChars& operator=(const ScopedUtfChars&) = delete;

    const char* c_str() const { return chars_; }
    size_t size() const { return chars_ == nullptr ? 0 : std::strlen(chars_); }

private:
    JNIEnv* env_;
    jstring s_;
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
