#include "lib/startup.h"

int main() { return quenlow::run(); }
