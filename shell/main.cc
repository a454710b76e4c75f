/*
 * Hands the arguments to QuillonMain and returns its exit status.
 */
#include "shell/quillon.h"

int main(int argc, char** argv) { return quillon::QuillonMain(argc, argv); }
