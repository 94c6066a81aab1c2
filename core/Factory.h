// Making objects by class name. A library registers one Instancer per class name while it
// loads; the factory owns the instancers from then on and releases them when the core
// library unloads.
//
//     Factory::RegisterType("Noise", new InstancerGeneric<Noise>());
//     Noise* noise = Factory::Create<Noise>("Noise");  // null for an unknown name
#pragma once

#include "core/Export.h"
#include "core/String.h"

#include <map>
#include <mutex>

namespace KIV::Core
{

class KIV_CORE_API Instancer
{
public:
    virtual ~Instancer();
    virtual void* InstanceObject() = 0;  // a new default-constructed object
    virtual void Release() = 0;          // destroys the instancer
};

template <typename T>
class InstancerGeneric : public Instancer
{
public:
    void* InstanceObject() override { return new T; }
    void Release() override { delete this; }
};

class KIV_CORE_API Factory
{
public:
    // Takes ownership. An instancer registered before under the name is released first;
    // a null instancer just removes the name.
    static void RegisterType(const String& name, Instancer* instancer);

    // A new object of the class registered under the name, or null. The instancer's object
    // is taken as a T, so T must be the registered class or a base at its start.
    template <typename T>
    static T* Create(const String& name)
    {
        return static_cast<T*>(InstanceObject(name));
    }

    // Built once by the core library (see CoreLibrary.cpp); the destructor releases every
    // instancer, in name order.
    Factory();
    ~Factory();
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

private:
    static void* InstanceObject(const String& name);

    static Factory* instance;

    std::mutex lock;
    std::map<String, Instancer*> instancers;
};

}
