/* Resource numbers shared by the program's resource script and its code (plain C: the resource compiler reads it). */
#pragma once
#define TESMARIND_BOOTSTRAPPER_RESOURCE 201
