fd = fopen("bench_lines.txt", "w");
for i = 1:100000
  fprintf(fd, "%d %g\n", i, i * 0.25);
end
fclose(fd);
printf("result = %d\n", 100000);
