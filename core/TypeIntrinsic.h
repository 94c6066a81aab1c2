// Types whose values are written as text. The text form, always in the "C" numeric locale
// whatever the process locale is:
//     int "%d", unsigned int "%u", float "%.6f", bool "1"/"0" (read also as "true"/"false",
//     any case), vectors, colours and quaternions as their components joined by ", ", a URL
//     as its text, "String" as its characters. char and unsigned short are not written.
// Reading takes the stream's whole remaining text; a read that fails leaves the value as far
// as it was parsed. The registry builds one type for each; other libraries only look them up.
#pragma once

#include "core/Colour.h"
#include "core/Export.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Type.h"
#include "core/URL.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

namespace KIV::Core
{

template <typename T>
class KIV_CORE_API TypeIntrinsic : public Type
{
public:
    explicit TypeIntrinsic(const String& name);

    bool Serialise(Stream* stream, const void* instance) const override;
    bool DeSerialise(void* instance, Stream* stream) const override;
};

extern template class TypeIntrinsic<int>;
extern template class TypeIntrinsic<unsigned int>;
extern template class TypeIntrinsic<float>;
extern template class TypeIntrinsic<bool>;
extern template class TypeIntrinsic<char>;
extern template class TypeIntrinsic<unsigned short>;
extern template class TypeIntrinsic<URL>;
extern template class TypeIntrinsic<Vector2<int>>;
extern template class TypeIntrinsic<Vector2<float>>;
extern template class TypeIntrinsic<Vector3<int>>;
extern template class TypeIntrinsic<Vector3<float>>;
extern template class TypeIntrinsic<Vector4<int>>;
extern template class TypeIntrinsic<Vector4<float>>;
extern template class TypeIntrinsic<Colour<float, 1>>;
extern template class TypeIntrinsic<Colour<unsigned char, 255>>;
extern template class TypeIntrinsic<Quaternion>;
extern template class TypeIntrinsic<String>;

}
