#pragma once
// TF_TSAN is defined in a ThreadSanitizer build (which replaces the allocator and the lock functions itself, so the
// tests' hooks of them stand aside there).

#if defined(__SANITIZE_THREAD__)
#define TF_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TF_TSAN 1
#endif
#endif
