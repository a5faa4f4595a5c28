target_sources(amitybackend PRIVATE
    abstractcontact.cpp
    abstractpersonaction.cpp
    allcontactsmonitor.cpp
    basepersonsdatasource.cpp
    contactmetatypes.cpp
    contactmetatypes_p.h
    contactmonitor.cpp
    defaultcontactmonitor.cpp
)
amity_public_headers(amitybackend
    abstractcontact.h
    abstractpersonaction.h
    allcontactsmonitor.h
    basepersonsdatasource.h
    contactmonitor.h
    defaultcontactmonitor.h
)
