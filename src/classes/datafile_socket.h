// Raw element arrays and text lines over a connected socket.
#pragma once

struct Matrix;
struct kxString;

// As MatFread and MatFwrite with the socket in place of the stream; a read
// that gets fewer bytes than asked gives a 0 x 0 matrix without a message.
Matrix* MatSocketRead(int s, int count, const char* type, bool swap);
int MatSocketWrite(int s, const Matrix* m, const char* type);
// One line of at most n characters, its newline kept; a receive failure
// raises "Can't read message".
kxString* kxStringSocketGets(int s, int n);
