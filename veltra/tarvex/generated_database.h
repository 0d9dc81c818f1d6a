// The process-wide database of every schema file compiled into the program.
//
// Each schema file hands its serialized description over once, through
// DescriptorPool::AddGeneratedFile, at start-up or on first use of its
// metadata; the description is indexed but not parsed into descriptors. The
// generated pool reads from this database when one of a file's names is
// first looked up.
#ifndef VELTRA_TARVEX_GENERATED_DATABASE_H_
#define VELTRA_TARVEX_GENERATED_DATABASE_H_

#include "veltra/tarvex/encoded_descriptor_database.h"

namespace veltra::tarvex {

// The database, created empty on first use; it lives until the shutdown
// registry runs. Registration and the generated pool's lookups are
// serialized by a mutex of its own, so additions never overlap a lookup.
EncodedDescriptorDatabase* GeneratedDatabase();

}  // namespace veltra::tarvex

#endif  // VELTRA_TARVEX_GENERATED_DATABASE_H_
