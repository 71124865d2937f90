/*
 * Prints the program's name and version and exits with 0.
 */
#include <cstdio>

int main() {
    std::puts("torv " TORV_VERSION);
    return 0;
}
