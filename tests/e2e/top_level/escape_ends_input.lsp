(CAR 'abandoned'NEXT
