#ifndef QUELLON_TESTS_APP_TESTDIR_H
#define QUELLON_TESTS_APP_TESTDIR_H

#include "testFiles.h"

using TestDir = testfiles::TempDir;
using testfiles::readBytes;

#endif
