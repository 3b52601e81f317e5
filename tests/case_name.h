#pragma once
// The name of a parameterised test: its case's own `name` field.
#include <gtest/gtest.h>

#include <string>

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}
