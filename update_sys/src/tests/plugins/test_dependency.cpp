// A library one test plug-in needs at load time; the test's copy of it is kept where the system's
// loader does not look, so that plug-in's load finds its dependency missing.
extern "C" int upc_test_dependency() { return 7; }
