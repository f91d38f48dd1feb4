// A tiny library that the run-time loader tests load by name.
extern "C" int hd_test_answer() {
    return 42;
}
