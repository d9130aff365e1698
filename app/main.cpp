// Program entry of the screen saver. The application itself arrives with the scene description.
#include <cstdio>

int main() {
    std::fprintf(stderr,
                 "vorlgl: the screen saver is not assembled yet; run the tests with scripts/test.sh\n");
    return 1;
}
