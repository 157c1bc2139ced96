# The JDK's platform-independent jni.h, with our own jni_md.h for Windows.
find_path(MOVANI_JNI_H jni.h
  HINTS $ENV{JAVA_HOME}/include
  PATHS /usr/lib/jvm/default-java/include /usr/lib/jvm/java-17-openjdk-amd64/include
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(JNI_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/src/platform/win32/jni ${MOVANI_JNI_H})
