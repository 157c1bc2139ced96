/* The machine-dependent part of the JNI header for Windows builds, written for
   this project: no Windows JDK is needed to build the DLLs. */
#ifndef MOVANI_WIN32_JNI_MD_H
#define MOVANI_WIN32_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

/* long is 32 bits on Windows, in both the 32- and the 64-bit ABI. */
typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
