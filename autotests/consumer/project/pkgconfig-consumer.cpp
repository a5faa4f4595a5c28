// Compiled with nothing but the flags pkg-config gives for amitybackend.
#include <amity/abstractcontact.h>
#include <amity/translation.h>

#include <cstdio>

int main()
{
    const bool ok = Amity::AbstractContact::NameProperty == QLatin1String("name")
        && Amity::translate("%1", 7) == QLatin1String("7");
    std::printf("pkg-config consumer: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
