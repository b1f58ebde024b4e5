x = rand(1, 1048576);
for k = 1:10
  y = fft(x);
end
printf("result = %.3g\n", max(abs(ifft(y) - x)));
