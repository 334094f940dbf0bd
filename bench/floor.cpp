/* SPDX-License-Identifier: MIT */
/* floor - start and end a process, nothing else: the benchmark's floor */
#include <cstdlib>

int
main()
{
	std::exit(0);
}
