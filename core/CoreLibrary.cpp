// The core library's global objects, all in this one file so that they are built in the order
// written here when the library loads, before any library linked against it, and destroyed
// in reverse when it unloads, after all of them (C++ leaves the order across files open).
// Other libraries may use every facility of the core from their own start-up on.
#include "core/DataSource.h"
#include "core/Dictionary.h"
#include "core/Factory.h"
#include "core/Math.h"
#include "core/StreamLocator.h"
#include "core/StringStorage.h"
#include "core/TypeClass.h"
#include "core/TypeRegistry.h"

#include <cstdint>  // Required for: intptr_t, the dummy key's address
#include <map>

namespace KIV::Core
{

const StringBase<char> DataSource::CHILD_SOURCE("#child_data_source");
const StringBase<char> DataSource::DEPTH("#depth");
const StringBase<char> DataSource::NUM_CHILDREN("#num_children");
std::map<StringBase<char>, DataSource*> DataSource::registry;  // emptied, its sources not deleted

// Formatted with its own address, so it differs from run to run and matches no real key.
StringBase<char> Dictionary::dummyKey(128, "###DUMMYKIVDICTKEY%d###",
                                      static_cast<int>(reinterpret_cast<intptr_t>(&Dictionary::dummyKey)));

// The factory's instancers are released, in name order, after the stream protocols and the
// string storage have gone.
static Factory factory;

// The random generator's seed and the protocol list at load; at unload every protocol still
// registered (whoever registered it: the platform library never removes its "file"
// protocol), then the string pools and intern table. Strings released later free their
// buffers directly.
class CoreLibraryInitialiser
{
public:
    CoreLibraryInitialiser()
    {
        Math::OnLibraryStartup();
        StreamLocator::OnLibraryStartup();
    }

    ~CoreLibraryInitialiser()
    {
        StreamLocator::OnLibraryShutdown();
        StringStorage::OnLibraryShutdown();
    }

    CoreLibraryInitialiser(const CoreLibraryInitialiser&) = delete;
    CoreLibraryInitialiser& operator=(const CoreLibraryInitialiser&) = delete;
};

static CoreLibraryInitialiser initialiser;

// The intrinsic types and ScriptInterface's, built by the registry; then void's.
static TypeRegistry typeRegistry;
static TypeClass<void, void> voidType;

}
