# Cross builds: the JDK's jni.h (platform independent) with the machine part
# for the target: our own jni_md.h for Windows, the JDK's Linux one otherwise.
find_path(MOVANI_JNI_H jni.h
  HINTS $ENV{JAVA_HOME}/include
  PATHS /usr/lib/jvm/default-java/include /usr/lib/jvm/java-17-openjdk-amd64/include
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(WIN32)
  set(JNI_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/src/platform/win32/jni ${MOVANI_JNI_H})
else()
  set(JNI_INCLUDE_DIRS ${MOVANI_JNI_H} ${MOVANI_JNI_H}/linux)
endif()
