Kivo functions and keywords

Type `help NAME` for how to call one of them.

[Elementary functions]
sin                cos                tan                asin
acos               atan               atan2              sinh
cosh               tanh               asinh              acosh
atanh              exp                log                log10
sqrt               pow                rem                abs
arg                sgn                fact               ceil
floor              fix                round              round2z

[Number tests and parts]
isnan              isinf              isfinite           isreal
iscomplex          Re                 Im                 conj
trans              conjtrans

[Reductions]
sum                sum_row            sum_col            prod
prod_row           prod_col           mean               mean_row
mean_col           std                std_row            std_col
max                max_row            max_col            min
min_row            min_col            maximum            maximum_row
maximum_col        minimum            minimum_row        minimum_col
cumsum             cumsum_row         cumsum_col         cumprod
cumprod_row        cumprod_col        all                all_row
all_col            any                any_row            any_col
find

[Norms and measures]
norm               frobnorm           frobnorm_row       frobnorm_col
infnorm            trace              det                rank
maxsing            minsing

[Shape and construction]
Rows               Cols               size               length
reshape            diag               vec2diag           diag2vec
fliplr             flipud             shiftLeft          shiftRight
shiftUp            shiftDown          rotateLeft         rotateRight
rotateUp           rotateDown         sort               sort_row
sort_col           Z                  I                  ONE
rand               randn

[Polynomials and rationals]
degree             derivative         integral           roots
zeros              poles              Nu                 De
lower              higher             eval

[Linear algebra]
inv                pseudoinv          kernel             lu
lu_p               qr                 qr_p               hess
schur              balance            eig                eigval
eigvec             eigen              qz                 svd
singval            singleftvec        singrightvec       sing
vectorprod

[Fourier transform]
fft                fft_row            fft_col            ifft
ifft_row           ifft_col

[Differential equations]
Ode                OdeAuto            Ode45              Ode45Auto
OdeHybrid          OdeHybridAuto      Ode45Hybrid        Ode45HybridAuto
OdeStop            OdeXY              rngkut4            rkf45

[Bit operations]
bit_and            bit_or             bit_xor            bit_comp
bit_lshift         bit_rshift

[Lists]
makelist           appendlist         typeof

[Strings and formatting]
sprintf            printf             fprintf            scanf
sscanf             fscanf             gets               fgets
int2str            strchr             strrchr            getenv
putenv             warning            error

[Files, processes, system]
fopen              fclose             feof               fread
fwrite             popen              pclose             system
access             chdir              mkdir              rmdir
remove             rename             window_find        exist
machine_endian

[Sockets]
socket_open        socket_close       socket_bind        socket_listen
socket_accept      socket_connect     socket_shutdown    socket_read
socket_write       socket_gets        socket_puts        socket_sendto
socket_recvfrom

[Real-time control]
rtSetTask          rtSetBreak         rtSetClock         rtStart
rtStop             rtStartRehearsal   rtStopRehearsal    rtIsOnLine
rtIsRunning        rtIsRehearsal      rtIsTimeOut

[Console and timing]
menu               getch              kbhit              kbhit_init
kbhit_term         gotoxy             bell               clock
settimer           gettimer

[Ports and floating-point unit]
Inport             Inportb            Outport            Outportb
fpu_round_down     fpu_round_near     fpu_round_up       fpu_round_zero

[Interpreter]
version

[Statement keywords]
if                 else               while              do
for                switch             case               default
break              continue           return             static
extern             require            load               save
read               print              edit               clear
who                whos               which              what
help               exit               quit               pause
Func

[Classes]
String             Integer            Real               Complex
Polynomial         CoPolynomial       Rational           CoRational
Matrix             CoMatrix           PoMatrix           RaMatrix
Array              CoArray            PoArray            RaArray
Index              List               void

