/*
 * Keeps the member and base records of a described class and walks an instance by them. Records
 * are added while the description is constructed; iterators then read them through their owner, so
 * the description must outlive its iterators. Next turns a record into a typed address inside the
 * instance, and CreateChildIterator descends from there, using a separate element walk for fixed
 * arrays.
 */
#include "core/TypeClass.h"

namespace KIV::Core
{

// TypeClassBase

TypeClassBase::TypeClassBase(const TypeInfo& identity, unsigned size, const String& name)
    : Type(identity, size, name)
{
}

const std::vector<TypeMember>& TypeClassBase::GetMembers() const
{
    return members;
}

const std::vector<Type*>* TypeClassBase::GetBases() const
{
    // Not null even when the class has no bases, so callers have to check the size.
    return &bases;
}

TypeIterator* TypeClassBase::CreateTypeIterator(const void* instance, bool flag) const
{
    return new TypeIteratorVariable(this, instance, flag);
}

bool TypeClassBase::AddMember(const String& name, unsigned offset, const Type* type, unsigned count)
{
    // An empty name is refused as well, because Next takes it to mean the following member and
    // could not select such a record.
    if (type == nullptr || count == 0 || name.Empty()) {
        Log::Message("kiv.core", Log::Error, "Reflection: member %s of %s needs a name, a type and a count",
                     name.CString(), GetName().CString());
        return false;
    }
    members.push_back({name, offset, type, count});
    return true;
}

void TypeClassBase::AddBase(const TypeInfo& base, std::ptrdiff_t offset)
{
    Type* type = TypeRegistry::GetType(base);
    if (type == nullptr) {
        Log::Message("kiv.core", Log::Error, "Reflection: base %s of %s is not registered", base.GetName(),
                     GetName().CString());
        return;
    }
    // Both lists grow together, so one index serves both. A base that was not found leaves no gap:
    // the next one added takes its index.
    bases.push_back(type);
    baseOffsets.push_back(offset);
}

// TypeClassBase::TypeIteratorVariable

TypeClassBase::TypeIteratorVariable::TypeIteratorVariable(const TypeClassBase* type, const void* instance, bool flag)
    : TypeIterator(type, instance, flag), owner(type)
{
}

TypeIterator* TypeClassBase::TypeIteratorVariable::CreateChildIterator()
{
    const int count = static_cast<int>(owner->members.size());
    if (index < 0 || index >= count) {
        return nullptr;
    }
    const TypeMember& member = owner->members[index];
    // The current data is the address of the first element, where the element walk starts. With a
    // count of 1 the member's own type decides.
    if (member.count >= 2) {
        return new TypeIteratorMultiVariable(member.type, GetCurrentData(), member.count, GetFlag());
    }
    return TypeIterator::CreateChildIterator();
}

TypeIterator* TypeClassBase::TypeIteratorVariable::CreateBaseIterator(unsigned i)
{
    if (i >= owner->bases.size()) {
        return nullptr;
    }
    const unsigned char* start = static_cast<const unsigned char*>(GetInstance());
    // The base's type expects the address of its own part: a base 8 bytes into the object is
    // walked from start + 8.
    return owner->bases[i]->CreateTypeIterator(start + owner->baseOffsets[i], GetFlag());
}

bool TypeClassBase::TypeIteratorVariable::Next(const String& name)
{
    // Signed, so that the starting index of -1 compares as below the first member.
    const int count = static_cast<int>(owner->members.size());
    const bool onMember = index >= 0 && index < count;
    if (name.Empty()) {
        // Stops at count, so further calls after the end keep returning false. A search by name
        // can still restart the walk from there.
        index = index < count ? index + 1 : count;
    } else if (!onMember || owner->members[index].name != name) {
        // Search behind the current member, wrapping around once; the current one was
        // just tested.
        const int first = onMember ? index + 1 : 0;
        const int candidates = onMember ? count - 1 : count;
        int found = count;
        // With 4 members and index 2, first is 3 and the search visits 3, 0 and 1. Members asked
        // for in declaration order are found at the first step. Without members the loop does not
        // run, so there is no modulo by zero.
        for (int step = 0; step < candidates; ++step) {
            const int i = (first + step) % count;
            if (owner->members[i].name == name) {
                found = i;
                break;
            }
        }
        index = found;
    }

    if (index < 0 || index >= count) {
        ClearIterationState();
        return false;
    }
    const TypeMember& member = owner->members[index];
    unsigned char* start = static_cast<unsigned char*>(const_cast<void*>(GetInstance()));
    SetIterationState(member.name, member.type, start + member.offset);
    return true;
}

// TypeClassBase::TypeIteratorMultiVariable

TypeClassBase::TypeIteratorMultiVariable::TypeIteratorMultiVariable(const Type* elementType, const void* first,
                                                                    unsigned elementCount, bool flag)
    : TypeIterator(elementType, first, flag), count(elementCount)
{
}

bool TypeClassBase::TypeIteratorMultiVariable::Next(const String&)
{
    if (index < static_cast<int>(count)) {
        ++index;
    }
    if (index >= static_cast<int>(count)) {
        ClearIterationState();
        return false;
    }
    const Type* element = GetType();
    unsigned char* start = static_cast<unsigned char*>(const_cast<void*>(GetInstance()));
    // GetType is the element type here and GetInstance the first element: element 3 of a float
    // array lies 12 bytes in.
    SetIterationState(element->GetName(), element, start + static_cast<std::size_t>(index) * element->GetSize());
    return true;
}

}
