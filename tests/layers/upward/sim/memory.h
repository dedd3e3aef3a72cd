// A header of the simulator's own, which it may include.
#pragma once
