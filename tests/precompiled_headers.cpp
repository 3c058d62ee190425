// Nothing of its own: the target built from this file carries the test
// executables' precompiled headers (GoogleTest and the standard headers most
// tests include), parsed once per build tree and reused by every test target.
