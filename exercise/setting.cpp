#include "setting.hpp"

namespace exercise {
namespace {

Setting& the_setting()
{
    static Setting one;
    return one;
}

} // namespace

const Setting& setting()
{
    return the_setting();
}

void set(Setting setting)
{
    the_setting() = std::move(setting);
}

harness::Outcome run(std::string_view program, const harness::Run& how)
{
    return harness::run(setting().context, program, how);
}

std::string PerRuntime::get() const
{
    switch (setting().context.runtime) {
    case harness::Runtime::mingw:
        return mingw;
    case harness::Runtime::ucrt:
        return ucrt_on_wine != nullptr && harness::on_wine(setting().context) ? ucrt_on_wine : ucrt;
    default:
        return glibc;
    }
}

} // namespace exercise
