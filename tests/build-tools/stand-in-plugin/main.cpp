#include <cstdio>

// Defined by the stand-in module's wrapper, as the copy the build compiled has it.
const char* wrapperRelease();

int main()
{
    std::puts (wrapperRelease());
    return 0;
}
