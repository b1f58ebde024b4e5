A = rand(1024, 1024);
for k = 1:5
  B = fft(A);
end
printf("result = %.3g\n", max(max(abs(ifft(B) - A))));
