/*
 * Hands kStepAhead and the arguments to run_companion, returning its exit code.
 */
#include "companions/companion.h"

int main(int argc, char** argv)
{
    return velmora::companions::run_companion(velmora::companions::kStepAhead, argc, argv);
}
