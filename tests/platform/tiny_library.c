/* A tiny shared library for the library-loading tests. */
__attribute__((visibility("default"))) int qvtiny_answer(void) { return 42; }
