#include "support/TestRegistry.h"

// The entry point of every area's test executable.
int main(int argc, char *argv[])
{
    return TestRegistry::run(argc, argv);
}
