// The program that one layer's library is linked into whole (see layers.cmake): it links
// only if every call the library makes is into itself or a layer below it.
int main() { return 0; }
